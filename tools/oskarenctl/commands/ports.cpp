/*
 * Reports the ports found under the run's roots; it takes no operands and ends with EXIT_ALL_OK
 * even when the list is empty.
 */
#include "tools/oskarenctl/commands/ports.h"

#include "line/ports/port_lookup.h"
#include "tools/oskarenctl/exit_codes.h"
#include "tools/oskarenctl/run.h"

namespace oskaren::ctl {

Runner SetupPorts(CLI::App&) {
    return [](Run& run) {
        run.Reporter().Ports(line::ListPorts(run.Roots()), EXIT_ALL_OK);
        return EXIT_ALL_OK;
    };
}

}  // namespace oskaren::ctl
