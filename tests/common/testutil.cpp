// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/common/testutil.h"

#include <zip.h>

// Lists a ZIP archive's entries through libzip in index order, with their unpacked bytes. An
// unreadable archive gives an empty list; an entry that cannot be opened stays in it without data.
std::vector<TRawEntry> RawEntries(const QString& zipPath)
{
    std::vector<TRawEntry> list;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!za)
        return list;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            continue;
        TRawEntry e;
        e.Name = st.name;
        e.Deflated = st.comp_method == ZIP_CM_DEFLATE;
        if (zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0)) {
            e.Data.resize(static_cast<qsizetype>(st.size));
            const zip_int64_t got = zip_fread(f, e.Data.data(), st.size);
            // A failed read returns -1 and leaves the data empty; a short one keeps what arrived.
            e.Data.resize(got < 0 ? 0 : static_cast<qsizetype>(got));
            zip_fclose(f);
        }
        list.push_back(std::move(e));
    }
    // Closes the archive without writing anything back.
    zip_discard(za);
    return list;
}
