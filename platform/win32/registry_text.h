// The registry file's text form, close to the .reg files Windows exports:
//
//   DVREGISTRY 1
//   [CLSID\{6C0E3B51-9F2A-4D8E-B7A3-2E5D1C4F8A90}\InprocServer32]
//   @="/opt/dv/plugins/DvFeed.ax"
//   "ThreadingModel"="Both"
//   "Merit"=dword:00600000
//   "FilterData"=hex:02,00,00,00
//   "Unterminated"=hex(1):61,62
//
// One section per key, parents before children, so an empty key survives. "@" is the
// default value. A quoted string is a REG_SZ whose stored bytes are the text plus one
// terminator; any other REG_SZ, a REG_DWORD that is not 4 bytes and every other type are
// written as hex(type):bytes. In quoted text \\ \" \n \r \t and \xHH escape bytes; bytes
// from 0x80 are written as they are (UTF-8 text stays readable). Lines starting with ';'
// are comments.
#pragma once

#include "platform/win32/registry_node.h"

namespace dvwin32 {

std::string SerialiseRegistry(const RegistryNode& root);

// Null with `error` set to "line N: why" when the text is not a registry file. An empty
// text is an empty registry.
std::unique_ptr<RegistryNode> ParseRegistry(const std::string& text, std::string& error);

}  // namespace dvwin32
