#pragma once

namespace oskaren::ctl {

// The whole of oskarenctl from its command line to its exit status: what main does.
int ProgramMain(int argc, char** argv);

}  // namespace oskaren::ctl
