/*
 * Checks and creates the root folder, builds one model from the options, then writes the database
 * and the text files from that same model, throwing std::runtime_error on failure.
 */
#include "sampletree.h"

#include <QDir>

#include <stdexcept>

#include "samplemodel.h"

namespace SampleTree {

void write(const QString &root, const SampleTreeOptions &options)
{
    if (root.isEmpty())
        throw std::runtime_error("sample tree: no root folder given");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(root))
        throw std::runtime_error("sample tree: cannot create " + root.toStdString());
    const detail::Model model = detail::generate(options);
    detail::writeDatabase(detail::underRoot(root, QStringLiteral("Mud2\\DB\\DataTable_HeroDB.db")),
                          model);
    detail::writeTextFiles(root, model, options);
}

}  // namespace SampleTree
