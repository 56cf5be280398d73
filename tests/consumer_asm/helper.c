// A C source of the same target: no listing concerns it.
int helper(void) { return 0; }
