#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QString>

/**
 * The keys of a puzzle source's property-list dictionary (the form kept under the user default
 * "PuzzleSources" and in the factory source list), the legacy template key and the value marking a group.
 * Stored formats: never change a text.
 */

/** "Name": string, the source name. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceNameKey;
/** "DisplayName": string, the configured display name. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceDisplayNameKey;
/** "Active": Boolean; absent means active. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceActiveKey;
/** "Available": integer weekday mask. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceAvailableDaysKey;
/** "AvailableDaysOfMonth": array of integers. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceAvailableDaysOfMonthKey;
/** "Image": favicon data, read by the interface, never by the record. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceFaviconKey;
/** "FaviconName": the name of a built-in favicon image. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceFaviconNameKey;
/** "UniqueIdentifier" (the constant's name is spelt this way). */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceUniqueIdentifer;
/** "PuzzleFileFormat": integer format number. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleFileFormatKey;
/** "AuthenticationPageURL": string. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleAuthenticationPageURLKey;
/** "AuthenticationPageScript": string. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleAuthenticationPageScriptKey;
/** "AuthenticationPOSTTemplate": string. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleAuthenticationPOSTTemplate;
/** "PuzzleSuspensionExplanation": HTML text. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSuspensionExplanationKey;
/** "PuzzleURLTemplate": the download URL template. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceURLKey;
/** "Reference": the legacy name of the template key, read only. */
VANTRELFOUNDATION_EXPORT extern const QString kLegacyPuzzleSourceURLKey;
/** "PublicationTimeZone": a time-zone name such as "America/New_York". */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzlePublicationTimeZoneKey;
/** "SourceType": "group" for a group source. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceTypeKey;
/** "group": the value of "SourceType" for a group source. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceTypeGroup;
/** "ChildSourceIdentifiers": array of the members' unique identifiers. */
VANTRELFOUNDATION_EXPORT extern const QString kPuzzleSourceChildIdentifiersKey;
