#include <cstdio>
#include <cstring>

// Until the driver is in place the program only says how it is called.
int main(int argc, char** argv)
{
    (void)argc;
    const char* slash = strrchr(argv[0], '/');
    const char* program = slash != nullptr ? slash + 1 : argv[0];
    fprintf(stderr, "Usage: %s [-AbdDefhHIJKlLnNOpqStuUvxX#] [ -B size ] [ -c count ] [--count]\n", program);
    fprintf(stderr, "\t\t[ -C file_size ] [ -E algo:secret ] [ -F file ] [ -G seconds ]\n");
    fprintf(stderr, "\t\t[ -i interface ] [ --immediate-mode ] [ -j tstamptype ]\n");
    fprintf(stderr, "\t\t[ -M secret ] [ --number ] [ --print ] [ -Q in|out|inout ]\n");
    fprintf(stderr, "\t\t[ -r file ] [ -s snaplen ] [ -T type ] [ --version ]\n");
    fprintf(stderr, "\t\t[ -V file ] [ -w file ] [ -W filecount ] [ -y datalinktype ]\n");
    fprintf(stderr, "\t\t[ --time-stamp-precision precision ] [ --micro ] [ --nano ]\n");
    fprintf(stderr, "\t\t[ -z postrotate-command ] [ -Z user ] [ expression ]\n");
    return 1;
}
