#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// 32-bit FNV-1a over bytes; texts are hashed over their UTF-8 form.
std::uint32_t kvoFnv1a32(QByteArrayView bytes);
std::uint32_t kvoFnv1a32(const QString& text);
