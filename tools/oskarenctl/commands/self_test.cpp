#include "tools/oskarenctl/commands/self_test.h"

#include <memory>
#include <string>
#include <vector>

#include "tools/oskarenctl/commands/operands.h"

namespace oskaren::ctl {

Runner SetupSelfTest(CLI::App& command) {
    const auto ports = std::make_shared<std::vector<std::string>>();
    AddPorts(command, *ports);
    return [ports](Run& run) { return RunOnEach(run, *ports, line::SelfTestPort); };
}

}  // namespace oskaren::ctl
