// oskarenctl: the gateway's configuration from the command line, for many gateways at once.

#include "tools/oskarenctl/program.h"

int main(int argc, char** argv) {
    return oskaren::ctl::ProgramMain(argc, argv);
}
