#pragma once

/**
 * Where a stored solving step stands with cloud sync; the numbers are the codes stored in the Step table's
 * uploadState column.
 */
enum class StepUploadState : int {
    /** Still to be uploaded. */
    pending = 0,
    uploaded = 1,
    /** Never to be uploaded. */
    excluded = 2,
};
