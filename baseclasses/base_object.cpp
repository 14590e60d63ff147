#include "baseclasses/base_object.h"

std::atomic<LONG> CBaseObject::m_cObjects{0};

CBaseObject::CBaseObject(LPCTSTR) { ++m_cObjects; }

CBaseObject::~CBaseObject() { --m_cObjects; }
