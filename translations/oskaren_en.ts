<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Oskaren</name>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>默认参数</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>读出参数</source>
        <translation>Read</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>写入参数</source>
        <translation>Write</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>串行端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>CAN总线波特率:</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>接收过滤模式:</source>
        <translation>Filter mode:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>过滤屏蔽码:</source>
        <translation>Mask:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>过滤验收码:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>不滤波(即接收所有)</source>
        <translation>Receive all</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>固件版本：</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>硬件版本：</source>
        <translation>Hardware:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>转换方向:</source>
        <translation>Forward:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>断开</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>状态：</source>
        <translation>State:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>帧格式:</source>
        <translation>Frame:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>帧格式：</source>
        <translation>Frame:</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>单滤波</source>
        <translation>Single</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>双滤波</source>
        <translation>Dual</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>标准帧</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location filename="../res/dialogs.cpp"/>
        <source>扩展帧</source>
        <translation>Extended</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>没有那个文件或目录</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>被中断的系统调用</source>
        <translation>Interrupted system call</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>没有那个设备或地址</source>
        <translation>No such device or address</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>错误的文件描述符</source>
        <translation>Bad file descriptor</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>资源暂时不可用</source>
        <translation>Resource temporarily unavailable</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>无法分配内存</source>
        <translation>Cannot allocate memory</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>权限不够</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>设备或资源忙</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>没有那个设备</source>
        <translation>No such device</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>不是目录</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>是一个目录</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>无效的参数</source>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>系统中打开的文件过多</source>
        <translation>Too many open files in system</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>打开的文件过多</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>对设备不适当的 ioctl 操作</source>
        <translation>Inappropriate ioctl for device</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>文本文件忙</source>
        <translation>Text file busy</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>只读文件系统</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>文件名过长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>符号连接的层数过多</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>对已定义的数据类型来说值过大</source>
        <translation>Value too large for defined data type</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>连接超时</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <location filename="../res/texts.cpp"/>
        <source>协议错误</source>
        <translation>Protocol error</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>连接成功！</source>
        <translation>Connected.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>连接失败！</source>
        <translation>Connect failed!</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>串口已断开！</source>
        <translation>Disconnected.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>读取成功！</source>
        <translation>Read OK.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>读取失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>写入成功！</source>
        <translation>Write OK.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>写入失败！</source>
        <translation>Write failed!</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>通道A正常，</source>
        <translation>A OK, </translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>通道A故障，</source>
        <translation>A fault, </translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>通道B正常</source>
        <translation>B OK</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>通道B故障</source>
        <translation>B fault</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>状态未返回</source>
        <translation>No status</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>串口打开失败！</source>
        <translation>Cannot open the serial port!</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>输入格式错误！</source>
        <translation>Malformed input!</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{field}：«{text}»</source>
        <translation>{field}: «{text}»</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{field}：«{text}»的第 {group} 组不是十六进制字节。</source>
        <translation>{field}: group {group} of «{text}» is not a hex byte.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{field}：未选择任何一项。</source>
        <translation>{field}: nothing is selected.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：没有与此端口名对应的串口设备。</source>
        <translation>{port}: no serial device has this port name.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device} 不存在（适配器插好了吗？）。</source>
        <translation>{port}: {device} does not exist (is the adapter plugged in?).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device} 正被另一个程序占用。</source>
        <translation>{port}: {device} is in use by another program.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device} 正被 {program}（pid {pid}）占用。</source>
        <translation>{port}: {device} is in use by {program} (pid {pid}).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device} 已被锁文件 {lock} 锁定，其中没有写明程序的 pid。</source>
        <translation>{port}: {device} is locked by the lock file {lock}, which names no program's pid.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device} 正被 {program}（pid {pid}）占用（锁文件 {lock}）。</source>
        <translation>{port}: {device} is in use by {program} (pid {pid}, lock file {lock}).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：没有打开 {device} 的权限：请加入 {group} 组（sudo usermod -aG {group} $USER），然后注销并重新登录。</source>
        <translation>{port}: no permission to open {device}: join the {group} group (sudo usermod -aG {group} $USER), then log out and in again.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：没有打开 {device} 的权限：您已加入 {group} 组，但当前会话是在此之前登录的，请注销并重新登录。</source>
        <translation>{port}: no permission to open {device}: you are in the {group} group, but this session began before you joined it; log out and in again.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：没有打开 {device} 的权限（设备属于 {group} 组）。</source>
        <translation>{port}: no permission to open {device} (the device belongs to the {group} group).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：没有打开 {device} 的权限：只有它的所有者可以打开它。</source>
        <translation>{port}: no permission to open {device}: only its owner may open it.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device} 不是串口设备。</source>
        <translation>{port}: {device} is not a serial device.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device} 不接受所需的串口设置（9600 波特，8 位数据位，无校验，1 位停止位）。</source>
        <translation>{port}: {device} did not take the line settings (9600 baud, 8 data bits, no parity, 1 stop bit).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：无法打开 {device}（{error}）。</source>
        <translation>{port}: cannot open {device} ({error}).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>系统错误 {error}</source>
        <translation>system error {error}</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{name}：{words}</source>
        <translation>{name}: {words}</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device}</source>
        <translation>{port}: {device}</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{port}：{device}（{description}）</source>
        <translation>{port}: {device} ({description})</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>未找到串口：COM1 到 COM8 目前都没有对应的设备。</source>
        <translation>No serial ports: none of COM1 to COM8 has a device now.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>位速率：{rate} kbit/s
采样点：{samplePoint} %
SJW：{sjw}
采样：{sampling}</source>
        <translation>Bit rate: {rate} kbit/s
Sample point: {samplePoint} %
SJW: {sjw}
Sampling: {sampling}</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>每位一次</source>
        <translation>once per bit</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>每位三次</source>
        <translation>three times per bit</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>警告：波特率列表选的是 {item}。</source>
        <translation>Warning: the baud rate list shows {item}.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>BTR0 和 BTR1 不构成位定时：每个都必须是一个十六进制字节（如 1C）。</source>
        <translation>BTR0 and BTR1 make no bit timing: each must be one hex byte (such as 1C).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>位速率与 {item} 的预设相同。</source>
        <translation>Same bit rate as the {item} preset.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>注意：不符合位定时规则：{rules}。</source>
        <translation>Note: this timing breaks a bit-timing rule: {rules}.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>TSEG2 少于 2 个时间份额</source>
        <translation>TSEG2 below 2 quanta</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>每位少于 8 个时间份额</source>
        <translation>fewer than 8 quanta per bit</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>SJW 长于 TSEG1</source>
        <translation>SJW longer than TSEG1</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>SJW 长于 TSEG2</source>
        <translation>SJW longer than TSEG2</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>勾选时网关接收所有帧，不看验收码和屏蔽码；验收码和屏蔽码只在取消勾选后起作用。</source>
        <translation>Ticked, the gateway takes every frame, whatever code and mask say; code and mask count only once it is cleared.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>已勾选“{box}”：网关接收所有帧，不看验收码和屏蔽码。验收码和屏蔽码只在取消勾选后起作用，届时：</source>
        <translation>“{box}” is ticked: the gateway takes every frame, whatever code and mask say. They count only once it is cleared, and then:</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>通过：{what}</source>
        <translation>Passes: {what}</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>滤波器 1 通过：{what}</source>
        <translation>Filter 1 passes: {what}</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>滤波器 2 通过：{what}</source>
        <translation>Filter 2 passes: {what}</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>标识符 {ids}（{count} 个）</source>
        <translation>IDs {ids} ({count} of them)</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>所有标识符</source>
        <translation>all IDs</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>，仅数据帧</source>
        <translation>, data frames only</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>，仅远程帧</source>
        <translation>, remote frames only</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>，数据字节 {n} 为 {bits}</source>
        <translation>, data byte {n} is {bits}</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>验收码和屏蔽码不构成过滤器：每组都必须是一个十六进制字节（如 1C）。</source>
        <translation>Code and mask make no filter: each group must be one hex byte (such as 1C).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>验收码和屏蔽码不构成过滤器：单滤波时每个都必须是 4 组，以空格分隔（如 00 00 00 01）。</source>
        <translation>Code and mask make no filter: with Single, each must be 4 groups separated by blanks (such as 00 00 00 01).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>验收码和屏蔽码不构成过滤器：双滤波时每个都必须是 2 组，以空格分隔（如 12 34）。</source>
        <translation>Code and mask make no filter: with Dual, each must be 2 groups separated by blanks (such as 12 34).</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>帧格式既不是标准帧也不是扩展帧，无法说明过滤结果。</source>
        <translation>The frame format is neither standard nor extended, so what the filter passes is unknown.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>关于 Oskaren</source>
        <translation>About Oskaren</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>Oskaren 1.0 版</source>
        <translation>Oskaren version 1.0</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>版权所有 (C) 2026 Oskaren</source>
        <translation>Copyright (C) 2026 Oskaren</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>窗口语言随区域设置（LANGUAGE、LC_ALL、LC_MESSAGES、LANG）：zh、C 或 POSIX 时为中文，其他为英文。</source>
        <translation>The window's language follows the locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): Chinese for zh, C or POSIX, English for any other.</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>关于 Oskaren(&amp;A)...</source>
        <translation>&amp;About Oskaren...</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>串行端口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>转换方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>硬件版本</source>
        <translation>Hardware version</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>固件版本</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>Self Test 结果</source>
        <translation>Self test result</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>CAN总线波特率</source>
        <translation>CAN baud rate</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>帧格式</source>
        <translation>Frame format</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>接收过滤模式</source>
        <translation>Filter mode</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>过滤验收码</source>
        <translation>Acceptance code</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>过滤验收码 1</source>
        <translation>Acceptance code 1</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>过滤验收码 2</source>
        <translation>Acceptance code 2</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>过滤屏蔽码</source>
        <translation>Acceptance mask</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>过滤屏蔽码 1</source>
        <translation>Acceptance mask 1</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>过滤屏蔽码 2</source>
        <translation>Acceptance mask 2</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>Oskaren 标志</source>
        <translation>Oskaren logo</translation>
    </message>
    <message>
        <location filename="../res/texts.h"/>
        <source>{label}：{text}</source>
        <translation>{label}: {text}</translation>
    </message>
</context>
<context>
    <name>CDialog</name>
    <message>
        <location filename="../platform/dialog/message_box.cpp"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
