// Runs every test class of the common layer in one executable.
#include <QApplication>

int runHelpersTests(int argc, char **argv);
int runTextFileTests(int argc, char **argv);
int runServerPathsTests(int argc, char **argv);
int runCodePageTablesTests(int argc, char **argv);
int runSeamsTests(int argc, char **argv);
int runTreeGuardTests(int argc, char **argv);
int runTextRulesTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // failed counts test classes, not test functions: each class whose qExec result is nonzero
    // adds exactly one, so the exit code runs from 0 to 7 and is 0 only when all seven classes
    // pass. Every class parses the same argc and argv.
    int failed = 0;
    failed += runHelpersTests(argc, argv) != 0;
    failed += runTextFileTests(argc, argv) != 0;
    failed += runServerPathsTests(argc, argv) != 0;
    failed += runCodePageTablesTests(argc, argv) != 0;
    failed += runSeamsTests(argc, argv) != 0;
    failed += runTreeGuardTests(argc, argv) != 0;
    failed += runTextRulesTests(argc, argv) != 0;
    return failed;
}
