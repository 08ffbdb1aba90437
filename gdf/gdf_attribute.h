// Reading the text of a named attribute of a GDF node.
#pragma once

#include <cstddef>

#include "platform/win32.h"

// Size of an attribute text buffer: at most 255 characters and a terminator.
constexpr std::size_t kAttributeTextSize = 256;

// What a reader does with an attribute's whole value while it is held: the
// terminated text, and the reader's own `context`.
typedef void (*AttributeValueUse)(const WCHAR* value, void* context);

// S_OK when `node` has an attribute `attributeName` whose value is a string,
// after `use` was called with the whole value (an empty one as ""); S_FALSE
// otherwise, `use` not called.  E_INVALIDARG when an argument is missing.
// The caller has initialised COM.
HRESULT UseAttributeValue(IXMLDOMNode* node, const WCHAR* attributeName, AttributeValueUse use,
                          void* context);

// S_OK when `node` has an attribute `attributeName` whose value is a string:
// `text` (kAttributeTextSize units) then holds the value, cut to its first
// 255 characters.  S_FALSE otherwise, with `text` left exactly as it was.
// E_INVALIDARG when an argument is missing.  The caller has initialised COM.
HRESULT ReadAttributeText(IXMLDOMNode* node, const WCHAR* attributeName, WCHAR* text);
