/*
 * Forward declares the KSML classes and names their shared pointers, so headers can mention them
 * without their definitions.
 */
#pragma once

#include "framework/stdext/shared_object.h"

#include <vector>

class KSMLNode;
class KSMLDocument;
class KSMLParser;
class KSMLEmitter;
class KSMLException;

using KSMLNodePtr = stdext::shared_object_ptr<KSMLNode>;
using KSMLDocumentPtr = stdext::shared_object_ptr<KSMLDocument>;
using KSMLNodeList = std::vector<KSMLNodePtr>;
