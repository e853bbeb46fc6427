#include "client/luavaluecasts_client.h"
