/*
 * randomize seeds the shared generator by XORing the clock count's two 32-bit halves; random
 * returns 0 for n of 0 or less.
 */
#include "platform/Random.h"

#include <QRandomGenerator>
#include <chrono>

namespace {
QRandomGenerator& generator()
{
    static QRandomGenerator g;
    return g;
}
}

void randomize()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    generator().seed(quint32(ticks) ^ quint32(quint64(ticks) >> 32));
}

int random(int n)
{
    return n <= 0 ? 0 : int(generator().bounded(n));
}
