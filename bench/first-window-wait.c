/* Starts a program and reports how long it took until its first top-level window was mapped.
 * Usage: first-window-wait TIMEOUT_SECONDS PROGRAM [ARGS...]
 * Prints "<pid> <milliseconds>" and exits 0 once a window maps; the program keeps running.
 * Exits 1 (after killing the program) when no window maps in time. Built by startup-bench.sh. */
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s TIMEOUT_SECONDS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const double timeout_ms = atof(argv[1]) * 1000.0;
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        close(ConnectionNumber(display));
        /* The program outlives this helper: keep its output off our stdout, whose reader waits for it. */
        const char *log = getenv("FIRST_WINDOW_LOG");
        const int out = open(log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
            close(out);
        }
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                printf("%d %.1f\n", (int)pid, now_ms() - start);
                fflush(stdout);
                return 0;
            }
        }
        const double left = timeout_ms - (now_ms() - start);
        if (left <= 0) break;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        struct timeval tv = {(time_t)(left / 1000), (suseconds_t)((long)left % 1000) * 1000};
        select(fd + 1, &set, NULL, NULL, &tv);
    }
    kill(pid, SIGTERM);
    fprintf(stderr, "no window within %s s\n", argv[1]);
    return 1;
}
