/*
 * Turns source texts into what the user reads: translations, error wordings, control names and
 * templates with their places filled. Templates go through Tr before FillIn, because a translator
 * knows the source text and not the finished sentence. The installed translator is the only state
 * that changes; texts fetched before it is set come out in the source language.
 */
#include "res/texts.h"

#include <cerrno>
#include <cstring>

namespace oskaren::res {

// A new row means raising the 24 here and in texts.h. With too few rows the rest would be blank
// entries for error 0.
const std::array<ErrorWording, 24> kErrorWordings = {{
    {EPERM, "EPERM", "不允许的操作"},
    {ENOENT, "ENOENT", "没有那个文件或目录"},
    {EINTR, "EINTR", "被中断的系统调用"},
    {EIO, "EIO", "输入/输出错误"},
    {ENXIO, "ENXIO", "没有那个设备或地址"},
    {EBADF, "EBADF", "错误的文件描述符"},
    {EAGAIN, "EAGAIN", "资源暂时不可用"},
    {ENOMEM, "ENOMEM", "无法分配内存"},
    {EACCES, "EACCES", "权限不够"},
    {EBUSY, "EBUSY", "设备或资源忙"},
    {ENODEV, "ENODEV", "没有那个设备"},
    {ENOTDIR, "ENOTDIR", "不是目录"},
    {EISDIR, "EISDIR", "是一个目录"},
    {EINVAL, "EINVAL", "无效的参数"},
    {ENFILE, "ENFILE", "系统中打开的文件过多"},
    {EMFILE, "EMFILE", "打开的文件过多"},
    {ENOTTY, "ENOTTY", "对设备不适当的 ioctl 操作"},
    {ETXTBSY, "ETXTBSY", "文本文件忙"},
    {EROFS, "EROFS", "只读文件系统"},
    {ENAMETOOLONG, "ENAMETOOLONG", "文件名过长"},
    {ELOOP, "ELOOP", "符号连接的层数过多"},
    {EOVERFLOW, "EOVERFLOW", "对已定义的数据类型来说值过大"},
    {ETIMEDOUT, "ETIMEDOUT", "连接超时"},
    {EPROTO, "EPROTO", "协议错误"},
}};

namespace {

TextTranslator g_translator = nullptr;

}  // namespace

void SetTextTranslator(TextTranslator translator) {
    g_translator = translator;
}

std::string Tr(std::string_view source) {
    return g_translator != nullptr ? g_translator(source) : std::string(source);
}

std::string ErrorWords(int error) {
    for (const ErrorWording& wording : kErrorWordings) {
        if (wording.error == error) {
            return FillIn(Tr(kErrorNamed), {{"name", wording.name}, {"words", Tr(wording.words)}});
        }
    }
    // Serves twice: as the words after an errno name the library knows, or alone when it knows
    // none.
    const std::string number = FillIn(Tr(kOtherError), {{"error", std::to_string(error)}});
    // Thread-safe and the same in every locale, unlike strerror.
    const char* name = strerrorname_np(error);
    return name != nullptr ? FillIn(Tr(kErrorNamed), {{"name", name}, {"words", number}}) : number;
}

std::string LoadString(int id) {
    if (id == IDS_ABOUT_MENU) {
        return Tr(kAboutMenu);
    }
    return {};
}

std::string ControlName(int id) {
    for (const ControlNaming& naming : kControlNames) {
        if (naming.id == id) {
            if (naming.port.empty()) {
                return Tr(naming.label);
            }
            return std::string(naming.port) + " " + Tr(naming.label);
        }
    }
    return {};
}

std::string FillIn(std::string_view text, std::initializer_list<TextValue> values) {
    std::string filled;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const TextValue* found = nullptr;
        for (const TextValue& value : values) {
            if (value.name == name) {
                // The search goes on, so the last of several values with the same name wins.
                found = &value;
            }
        }
        filled += text.substr(at, open - at);
        if (found != nullptr) {
            filled += found->value;
            at = close + 1;
        } else {
            // Only the brace is copied and the scan resumes right after it, so a place further in
            // is still found: "{x{port}" becomes "{xCOM3".
            filled += '{';
            at = open + 1;
        }
    }
    filled += text.substr(at);
    return filled;
}

}  // namespace oskaren::res
