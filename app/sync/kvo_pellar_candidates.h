#pragma once

#include "server/kvo_lan_address.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Where Pellar's LAN discovery finds the addresses it probes.

// An own address a sweep builds candidates around: not empty, not in 127. or 169.254., and four
// numbers separated by dots (IPv6 addresses drop out).
bool kvoIsUsablePellarDiscoveryHost(const QString& address);

// The candidates around the own addresses: for each /24 prefix of a usable address (each once, in
// the order first seen) the addresses .1 to .254 in ascending order that are not own addresses, as
// http://a.b.c.d:8000. Pure; nothing is probed here.
QList<QUrl> kvoPellarDiscoveryCandidates(const QStringList& addresses);

// What a candidate source may use.
struct KvoPellarCandidateInputs {
    // The machine's interface addresses; throws when the listing fails.
    KvoInterfaceAddressSource interfaces;
    // The LAN address the host advertises (lists the interfaces again).
    std::function<QString()> detectLocalIpAddress;
    std::function<void(const QString&)> log;
};

// The addresses one sweep probes.
using KvoPellarCandidateSource = std::function<QList<QUrl>(const KvoPellarCandidateInputs&)>;

// The program's source. KVO_LAN_SCAN_HOSTS set: exactly its addresses, each with its own port (none
// when blank). Unset: the builder over the interface addresses; when listing them fails, the log line
// "Pellar-Netzwerkadressen konnten nicht gelesen werden: <error>" and the other 253 addresses of the
// detected LAN address's prefix (none when that address is not usable).
QList<QUrl> kvoPellarProgramCandidates(const KvoPellarCandidateInputs& inputs);

// Base addresses given as texts; those that do not normalise are dropped.
QList<QUrl> kvoPellarScanHostCandidates(const QStringList& hosts);
