// Runs every test class of the interchange logic in one executable: no window
// library is linked, so the logic cannot show one.
#include <QCoreApplication>

int runTextFormsTests(int argc, char **argv);
int runExportTests(int argc, char **argv);
int runImportTests(int argc, char **argv);
int runRoundTripTests(int argc, char **argv);
int runSqlConsoleTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += runTextFormsTests(argc, argv) != 0;
    failed += runExportTests(argc, argv) != 0;
    failed += runImportTests(argc, argv) != 0;
    failed += runRoundTripTests(argc, argv) != 0;
    failed += runSqlConsoleTests(argc, argv) != 0;
    return failed;
}
