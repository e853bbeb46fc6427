/*
 * Lets headers name these classes and the event pointers without including their full definitions.
 */
#pragma once

#include "framework/stdext/shared_object.h"

class Clock;
class Event;
class ScheduledEvent;
class EventDispatcher;
class AsyncDispatcher;
class Logger;

using EventPtr = stdext::shared_object_ptr<Event>;
using ScheduledEventPtr = stdext::shared_object_ptr<ScheduledEvent>;
