/*
 * Hands the process to run; code placed after it never executes.
 */
#include "lib/setup.h"

int main() { vamoli::lib::run(); }
