// Runs every test class of the database layer in one executable.
#include <QCoreApplication>

int runGameDatabaseTests(int argc, char **argv);
int runFilterExpressionTests(int argc, char **argv);
int runDatasetTests(int argc, char **argv);
int runDatasetFilterTests(int argc, char **argv);
int runDatasetModelTests(int argc, char **argv);
int runBackupTests(int argc, char **argv);
int runDataModuleTests(int argc, char **argv);
int runGameTablesTests(int argc, char **argv);
int runColumnStoreTests(int argc, char **argv);
int runStatementWriterTests(int argc, char **argv);
int runTableStoreTests(int argc, char **argv);
int runViewLoanTests(int argc, char **argv);

// Every runner is called with the same arguments and all run even after a failure; each non-zero
// result adds one, so the exit code counts failed classes, not failed tests.
int main(int argc, char **argv)
{
    // The one application object exists before any runner, each of which calls QTest::qExec.
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += runGameDatabaseTests(argc, argv) != 0;
    failed += runFilterExpressionTests(argc, argv) != 0;
    failed += runDatasetTests(argc, argv) != 0;
    failed += runDatasetFilterTests(argc, argv) != 0;
    failed += runDatasetModelTests(argc, argv) != 0;
    failed += runBackupTests(argc, argv) != 0;
    failed += runDataModuleTests(argc, argv) != 0;
    failed += runGameTablesTests(argc, argv) != 0;
    failed += runColumnStoreTests(argc, argv) != 0;
    failed += runStatementWriterTests(argc, argv) != 0;
    failed += runTableStoreTests(argc, argv) != 0;
    failed += runViewLoanTests(argc, argv) != 0;
    return failed;
}
