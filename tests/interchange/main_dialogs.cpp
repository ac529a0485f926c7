// Runs the test classes of the three interchange dialogs, their buttons in the
// main window and the import window's text box.
#include <QApplication>

int runDialogTests(int argc, char **argv);
int runWiringTests(int argc, char **argv);
int runExactMemoTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    failed += runDialogTests(argc, argv) != 0;
    failed += runWiringTests(argc, argv) != 0;
    failed += runExactMemoTests(argc, argv) != 0;
    return failed;
}
