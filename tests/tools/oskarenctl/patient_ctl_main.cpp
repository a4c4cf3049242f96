// oskarenctl whose searches for a port's holders may take as long as a loaded machine needs,
// for the tests that expect a holder without a lock to be named: the program's own limit is
// counted in milliseconds from the run's start, which a busy machine can use up.

#include "tests/support/patient_searches.h"
#include "tools/oskarenctl/program.h"

int main(int argc, char** argv) {
    const oskaren::test::PatientSearches patient;
    return oskaren::ctl::ProgramMain(argc, argv);
}
