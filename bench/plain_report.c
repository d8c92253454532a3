/* The default report written the plain way, in C: one fread, one printf per
   line. Start-up is measured against it: on a 1 KiB file a run is little but
   loading and starting the program.
       plain_report FILE */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kLength = 1024 };
static const int32_t kMin = -10000000;
static const int32_t kMax = 10000000;
static const double kSmall = 1e-8;

static int passes(double v) {
    /* A NaN fails both comparisons with kSmall, so it is rejected along with zero and tiny
       magnitudes. */
    return (v > kSmall || v < -kSmall) && v > kMin && v < kMax;
}

int main(int argc, char** argv) {
    static unsigned char bytes[kLength];
    static char run[kLength];
    if (argc != 2) {
        fputs("usage: plain_report FILE\n", stderr);
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (file == NULL) {
        printf("Could not open %s!\n\n", argv[1]);
        return 1;
    }
    /* Signed on purpose: for a 3-byte file n - 4 is -1 and the loops below do not run, where an
       unsigned count would wrap to a huge bound. */
    const long n = (long)fread(bytes, 1, kLength, file);
    fclose(file);
    if (n == 0) {
        printf("No data read!\n\n");
        return 1;
    }
    printf("\nProcessing %s:\n", argv[1]);
    printf("\nINT (4 bytes):\n");
    for (long p = 0; p < n - 4; ++p) {
        int32_t v;
        /* Values are tried at every byte offset, so memcpy stands in for a pointer cast, which
           could read a misaligned address. */
        memcpy(&v, bytes + p, 4);
        if (v != 0 && v > kMin && v < kMax) {
            printf("%04lx: %d\n", (unsigned long)p, v);
        }
    }
    printf("\nFLOAT (4 bytes):\n");
    for (long p = 0; p < n - 4; ++p) {
        float v;
        memcpy(&v, bytes + p, 4);
        if (passes(v)) {
            printf("%04lx: %f\n", (unsigned long)p, (double)v);
        }
    }
    printf("\nDOUBLE (8 bytes):\n");
    for (long p = 0; p < n - 8; ++p) {
        double v;
        memcpy(&v, bytes + p, 8);
        if (passes(v)) {
            printf("%04lx: %f\n", (unsigned long)p, v);
        }
    }
    printf("\nSTRINGS:\n");
    long start = -1;
    long length = 0;
    for (long i = 0; i < n - 1; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] <= 0x7e) {
            if (length == 0) {
                /* Set at the first character of a run, so the initial -1 is never printed. */
                start = i;
            }
            run[length++] = (char)bytes[i];
        } else {
            if (length >= 3) {
                /* The terminator always fits: i is at most 1022 here, and the run holds only bytes
                   before i, so length is at most 1022 of 1024. */
                run[length] = 0;
                printf("%04lx: %s\n", (unsigned long)start, run);
            }
            length = 0;
        }
    }
    return 0;
}
