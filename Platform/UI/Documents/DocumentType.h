#pragma once

#include <PlatformUI/platformui_export.h>

#include <QString>
#include <QStringList>

#include <functional>

namespace platform
{

class Document;

/**
 * A kind of document the application opens: its type name (the type identifier files of it are read and
 * written by), the MIME types and file extensions that identify its files (the first of each preferred), a
 * name for people, whether the application writes it, and the factory of its document class.
 */
struct PLATFORMUI_EXPORT DocumentType
{
    enum class Role {
        /** Opened and saved back. */
        editor,
        /** Opened only; such documents are saved in another type or not at all. */
        viewer,
    };

    QString name;
    QString displayName;
    QStringList mimeTypes;
    QStringList extensions;
    Role role = Role::editor;
    /** Makes an empty document of the type's class (the caller takes ownership). */
    std::function<Document *()> makeDocument;

    QString preferredExtension() const { return extensions.value(0); }
    bool isWritable() const { return role == Role::editor; }
};

} // namespace platform
