// A lower library that calls the one above it: the symbol check must refuse it.
int highAnswer();

int lowAnswer() { return highAnswer() + 1; }
