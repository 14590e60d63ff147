// The runner's verdicts: every check prints one line when it fails, and the command's exit
// status says whether any did. Plain output, read in the CI log.
#pragma once

#include <stdarg.h>
#include <stdio.h>

class Checks {
public:
    explicit Checks(const char* area) : m_area(area) {}

    // Records a failure with a printf-style reason when `ok` is false; returns `ok`.
    bool Expect(bool ok, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        if (ok) {
            ++m_passed;
            return true;
        }
        ++m_failed;
        va_list args;
        va_start(args, format);
        printf("FAIL %s: ", m_area);
        vprintf(format, args);
        printf("\n");
        va_end(args);
        fflush(stdout);
        return false;
    }
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        printf("  %s: ", m_area);
        vprintf(format, args);
        printf("\n");
        va_end(args);
        fflush(stdout);
    }
    // Prints the tally; the exit status of a command.
    int Finish() const {
        printf("%s: %d checks passed, %d failed\n", m_area, m_passed, m_failed);
        fflush(stdout);
        return m_failed == 0 ? 0 : 1;
    }
    bool Failed() const { return m_failed != 0; }

private:
    const char* m_area;
    int m_passed = 0;
    int m_failed = 0;
};
