// The program's entry, alone in its file so that the test programs can link
// the rest of the driver (trawl_driver), which has no main.
#include "driver/driver.h"

int main(int argc, char** argv)
{
    return driver_main(argc, argv);
}
