/*
 * Builds the upload request body from the uploader, file size, guid, classification and
 * description. The file name is cut down to its last path component first.
 */
#include "protocol/ProtocolUploadFileUnit.h"

#include "platform/core/Json.h"

using namespace Qt::StringLiterals;

QString TProtocolUploadFile::GetData() const
{
    TJsonObject body;
    body.Put(u"nickname"_s, FUser);
    body.Put(u"filesize"_s, FFileSize);
    // Either separator ends a directory part, whichever system wrote the path.
    QString name = FFileName;
    // For example, "C:\docs\a.txt" gives "a.txt". A name with no separator gives -1 + 1 = 0 and is
    // kept whole.
    name = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    body.Put(u"filename"_s, name);
    body.Put(u"guid"_s, FGuid);
    body.Put(u"classification"_s, FClassification);
    body.Put(u"depict"_s, FDepict);
    return Pack(body);
}
