/* The simplest program that does what trevan's sample clock does: a periodic timerfd at RATE
 * ticks a second (20, every 50 ms, unless given) and one 9-byte sendto per tick, for SAMPLES
 * ticks. The benchmark runs it beside trevan as the yardstick for regularity, CPU and memory.
 *
 *   bare_loop HOST PORT SAMPLES [RATE]
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: bare_loop HOST PORT SAMPLES [RATE]\n");
        return 2;
    }
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)atoi(argv[2]));
    if (inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) {
        fprintf(stderr, "bare_loop: %s is not an IPv4 address\n", argv[1]);
        return 2;
    }
    const long samples = atol(argv[3]);
    const long rate = argc == 5 ? atol(argv[4]) : 20;
    if (rate < 1 || rate > 1000) {
        fprintf(stderr, "bare_loop: a rate of 1 to 1000 ticks a second\n");
        return 2;
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    int t = timerfd_create(CLOCK_MONOTONIC, 0);
    if (s < 0 || t < 0) {
        perror("bare_loop");
        return 1;
    }
    const long period = 1000000000L / rate;
    struct itimerspec spec = {{period / 1000000000L, period % 1000000000L}, {period / 1000000000L, period % 1000000000L}};
    timerfd_settime(t, 0, &spec, NULL);
    unsigned char datagram[9] = {0x01, 0x7f, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f, 0xff};
    for (long sent = 0; sent < samples;) {
        uint64_t ticks;
        if (read(t, &ticks, sizeof ticks) != sizeof ticks)
            continue;
        sendto(s, datagram, sizeof datagram, 0, (struct sockaddr*)&to, sizeof to);
        ++sent;
    }
    close(t);
    close(s);
    return 0;
}
