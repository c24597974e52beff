// The results window tests share one application object, the program's own.
#include <QtTest>

#include "TestSettings.h"
#include "common/TApplication.h"

int RunCalculationLoopTest(int argc, char** argv);
int RunCalcDataGridTest(int argc, char** argv);
int RunFormCalcTest(int argc, char** argv);
int RunResultViewsTest(int argc, char** argv);
int RunResultsDeskTest(int argc, char** argv);
int RunResultGroupsTest(int argc, char** argv);

int main(int argc, char** argv)
{
    // Built before the application object, so that the settings paths point at the temporary
    // folder before anything reads settings.
    TTestSettings settings;
    TApplication application(argc, argv);
    // Each suite's result is or-ed in, so every suite runs even after one fails, and any nonzero
    // result makes the exit status nonzero.
    int status = 0;
    status |= RunCalculationLoopTest(argc, argv);
    status |= RunCalcDataGridTest(argc, argv);
    status |= RunFormCalcTest(argc, argv);
    status |= RunResultViewsTest(argc, argv);
    status |= RunResultsDeskTest(argc, argv);
    status |= RunResultGroupsTest(argc, argv);
    return status;
}
