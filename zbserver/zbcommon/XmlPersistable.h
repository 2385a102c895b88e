#pragma once

class TiXmlElement;
class TiXmlNode;

// An object that knows its XML form: it appends its element under a parent node and fills
// itself from an element.
class XmlPersistable {
public:
    virtual void saveToElement(TiXmlNode* parent) = 0;
    virtual void loadFromElement(TiXmlElement* element) = 0;

protected:
    XmlPersistable() = default;
    XmlPersistable(const XmlPersistable&) = default;
    XmlPersistable& operator=(const XmlPersistable&) = default;
    virtual ~XmlPersistable() = default;
};
