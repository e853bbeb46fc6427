// The library above: it defines what the planted call needs.
int highAnswer() { return 42; }
