// A lower library that needs nothing above it; the inline function's weak copy in both
// archives is no dependency.
inline int shared() { return 7; }

int lowAnswer() { return shared(); }
