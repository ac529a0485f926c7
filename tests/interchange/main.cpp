// Runs every test class of the interchange folder in one executable.
#include <QApplication>

int runTextFormsTests(int argc, char **argv);
int runExportTests(int argc, char **argv);
int runImportTests(int argc, char **argv);
int runSqlConsoleTests(int argc, char **argv);
int runDialogTests(int argc, char **argv);
int runWiringTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    failed += runTextFormsTests(argc, argv) != 0;
    failed += runExportTests(argc, argv) != 0;
    failed += runImportTests(argc, argv) != 0;
    failed += runSqlConsoleTests(argc, argv) != 0;
    failed += runDialogTests(argc, argv) != 0;
    failed += runWiringTests(argc, argv) != 0;
    return failed;
}
