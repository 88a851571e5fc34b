/*
 * Hands control to run, which never returns to main.
 */
#include "lib.hpp"

int main() { quenmoor::run(); }
