// The results window tests share one application object, the program's own.
#include <QtTest>

#include "common/TApplication.h"

int RunCalcDataGridTest(int argc, char** argv);
int RunFormCalcTest(int argc, char** argv);

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    int status = 0;
    status |= RunCalcDataGridTest(argc, argv);
    status |= RunFormCalcTest(argc, argv);
    return status;
}
