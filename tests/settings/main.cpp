// Runs every test class of the settings layer in one executable.
#include <QCoreApplication>

int runSettingsStoreTests(int argc, char **argv);
int runLoadSetupTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += runSettingsStoreTests(argc, argv) != 0;
    failed += runLoadSetupTests(argc, argv) != 0;
    return failed;
}
