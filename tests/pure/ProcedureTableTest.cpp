/*
 * Makes each case of the procedure's table a GoogleTest test of its own, reading the table before
 * any test runs.
 */
#include "ProcedureTable.h"

#include <gtest/gtest.h>

namespace
{

const std::string tablePath = UPDATER_SOURCE_DIR "/tests/tables/procedure.txt";

class ProcedureTable : public testing::TestWithParam<testing_support::TableCase>
{
};

TEST_P (ProcedureTable, GivesExactlyTheActionsItsRowLists)
{
    // Non-fatal, so one run reports every difference in the case.
    for (const auto& failure : testing_support::runProcedureCase (GetParam()))
        ADD_FAILURE() << GetParam().name << ", " << failure;
}

std::string caseName (const testing::TestParamInfo<testing_support::TableCase>& info)
{
    std::string name = "line" + std::to_string (info.param.line) + "_";
    for (const auto c : info.param.name)
        name += std::isalnum (static_cast<unsigned char> (c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P (Rows, ProcedureTable,
                          testing::ValuesIn (testing_support::readProcedureTable (tablePath)), caseName);

} // namespace
