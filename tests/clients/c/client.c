/* A C program on the installed library: prints the report of a file's first
 * bytes, or its finds one per line as the report shows them.
 *   client report|finds FILE LENGTH [NAME=VALUE...]
 * NAME is sections (letters i, f, d, s), swap, align, min, max, minstrlen or
 * smallfloat. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tovrakel/tovrakel.h>

/* main passes stdout as context to both library calls, hence the cast. A short write gives 1, a
   complete one 0. */
static int write_out(void* context, const char* bytes, size_t count) {
    return fwrite(bytes, 1, count, (FILE*)context) == count ? 0 : 1;
}

/* The section decides which value field is read; the two real-number sections share the default
   branch. For strings the precision stops the read after length bytes, so the text needs no
   terminating zero. */
static int print_find(void* context, const tovrakel_find* find) {
    FILE* out = (FILE*)context;
    switch (find->section) {
        case TOVRAKEL_INT: fprintf(out, "%04x: %d\n", find->offset, find->int_value); break;
        case TOVRAKEL_STRING:
            fprintf(out, "%04x: %.*s\n", find->offset, (int)find->length, find->text);
            break;
        default: fprintf(out, "%04x: %f\n", find->offset, find->real_value); break;
    }
    return 0;
}

/* Each compared prefix includes its '=', which keeps names with a common start apart:
   "minstrlen=5" differs from "min=" at the fourth character. */
static void apply(tovrakel_settings* s, const char* pair) {
    const char* value = strchr(pair, '=') + 1;
    if (strncmp(pair, "sections=", 9) == 0) {
        /* All four flags are rewritten, so "sections=is" also turns floats and doubles off. */
        s->searchint = strchr(value, 'i') != NULL;
        s->searchfloat = strchr(value, 'f') != NULL;
        s->searchdouble = strchr(value, 'd') != NULL;
        s->searchstring = strchr(value, 's') != NULL;
    } else if (strncmp(pair, "swap=", 5) == 0) {
        s->swap = atoi(value);
    } else if (strncmp(pair, "align=", 6) == 0) {
        s->align = atoi(value);
    } else if (strncmp(pair, "min=", 4) == 0) {
        s->min = atoi(value);
    } else if (strncmp(pair, "max=", 4) == 0) {
        s->max = atoi(value);
    } else if (strncmp(pair, "minstrlen=", 10) == 0) {
        s->minstrlen = atoi(value);
    } else if (strncmp(pair, "smallfloat=", 11) == 0) {
        s->smallfloat = atof(value);
    }
}

int main(int argc, char** argv) {
    tovrakel_settings settings;
    unsigned char* data;
    size_t n;
    int i;
    int status;
    FILE* file;
    if (argc < 4 || (file = fopen(argv[2], "rb")) == NULL) {
        fprintf(stderr, "usage: client report|finds FILE LENGTH [NAME=VALUE...]\n");
        return 2;
    }
    /* Must come before the loop, so that the pairs override the initial values; for a repeated
       name the last pair wins. */
    tovrakel_settings_init(&settings);
    for (i = 4; i < argc; ++i) {
        apply(&settings, argv[i]);
    }
    /* The extra byte keeps the request above zero for a LENGTH of 0, where malloc may return NULL. */
    data = malloc((size_t)atol(argv[3]) + 1);
    n = fread(data, 1, (size_t)atol(argv[3]), file);
    fclose(file);
    if (strcmp(argv[1], "report") == 0) {
        status = tovrakel_report(data, n, &settings, write_out, stdout);
    } else {
        status = tovrakel_find_all(data, n, &settings, print_find, stdout);
    }
    free(data);
    /* The flush brings out write errors still hidden in stdout's buffer, so they too turn the exit
       code to 1. */
    return status == TOVRAKEL_OK && fflush(stdout) == 0 ? 0 : 1;
}
