#include "client/Client.h"

void Client::init() { }

void Client::terminate() { }
