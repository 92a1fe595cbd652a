// The census and scan rows that the in-process tests run over the fake,
// run again through the built binary on real files: the same bytes must
// give the same outcome on the real platform layer and its 128 KiB reads.
#include <gtest/gtest.h>

#include "tests/cases/census_cases.h"
#include "tests/cases/scan_cases.h"
#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

class CaseTablesE2e : public E2eTree {};

TEST_F(CaseTablesE2e, EveryCensusRow)
{
    for (const cases::CensusCase& c : cases::censusCases) {
        SCOPED_TRACE(c.what);
        write("f.txt", c.bytes);
        expectOutcome(run({"f.txt"}), printed(cases::outcome(c, "f.txt")));
    }
}

TEST_F(CaseTablesE2e, EveryScanRow)
{
    for (const cases::ScanCase& c : cases::scanCases) {
        SCOPED_TRACE(c.what);
        write("f.txt", c.bytes);
        expectOutcome(run({"f.txt"}), printed(cases::outcome(c, "f.txt")));
    }
}

}  // namespace
