#pragma once
// The program's pseudo-random generator, seeded once at start from a high-resolution clock.
void randomize();
// A number from 0 to n - 1.
int random(int n);
