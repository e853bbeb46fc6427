// The library above calling down, as it may.
inline int shared() { return 7; }
int lowAnswer();

int highAnswer() { return lowAnswer() + shared(); }
