#include "linter/fix/replacement_name.h"

#include <random>
#include <thread>
#include <unistd.h>

std::string drawReplacementName()
{
    // Two runs, or two threads of one, draw from seeds of their own: the
    // name is tried with O_EXCL, so a clash costs a second draw only.
    thread_local std::mt19937_64 draw = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), static_cast<unsigned>(getpid()),
                           static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id()))};
        return std::mt19937_64(seed);
    }();
    static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name(replacementPrefix);
    for (std::size_t i = 0; i < replacementDrawn; ++i) name += letters[pick(draw)];
    return name;
}
