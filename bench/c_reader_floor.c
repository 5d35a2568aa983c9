/* The floor closest to the metal: a minimal C program that runs the
 * service's query on a store, as the sqlite3 shell floor does, and keeps
 * what a program that shows the rows must keep: each row's URL and title as
 * strings of their own and its time, in one array. Nothing is freed (the
 * process ends). Prints the number of rows.
 *
 *   velmora-bench-c-floor DATABASE-URI QUERY
 *
 * The query's columns are those of the service's: id, url, title, time. */
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Row {
    char* url;
    char* title;
    int64_t time;
};

static char* Copy(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    const size_t length = (size_t)sqlite3_column_bytes(statement, column);
    char* copy = malloc(length + 1);
    if (copy == NULL) exit(3);
    if (length > 0) memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s DATABASE-URI QUERY\n", argv[0]);
        return 2;
    }
    sqlite3* db = NULL;
    sqlite3_stmt* statement = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db, argv[2], -1, &statement, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", argv[0], sqlite3_errmsg(db));
        return 1;
    }
    struct Row* rows = NULL;
    size_t count = 0, capacity = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (count == capacity) {
            capacity = capacity == 0 ? 1024 : capacity * 2;
            rows = realloc(rows, capacity * sizeof *rows);
            if (rows == NULL) return 3;
        }
        rows[count].url = Copy(statement, 1);
        rows[count].title = Copy(statement, 2);
        rows[count].time = sqlite3_column_int64(statement, 3);
        ++count;
    }
    if (rc != SQLITE_DONE) {
        fprintf(stderr, "%s: %s\n", argv[0], sqlite3_errmsg(db));
        return 1;
    }
    printf("%zu\n", count);
    return 0;
}
