#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

// Every image path of a theme, in declaration order.
// clang-format off
#define MIRVO_THEME_PATHS(X) \
    X(mTimelineBG) X(mTab_arrow) X(mTimelineCommented) X(mTimeline_item_b) \
    X(mTimeline_item_m) X(mTimeline_item_t) X(mTimeline_item_s_1) X(mTimeline_item_s_2) \
    X(mTimeline_item_s_3) X(mTimeline_item_s_4) X(mTimeline_item_home_b) X(mTimeline_item_home_m) \
    X(mTimeline_item_home_t) X(mTimeline_item_home_s_1) X(mTimeline_item_home_s_2) X(mTimeline_item_home_s_3) \
    X(mTimeline_item_home_s_4) X(mFavourited) X(mFavourited_home) X(mAvatarTimelineMask_home) \
    X(mAvatarTimelineMaskSelcted_home) X(mTableVC_loadmore_home) X(mTableVC_loadmore) X(mRT_border_b) \
    X(mRT_border_m) X(mRT_border_t) X(mHome_Compose) X(mHome_Camera) \
    X(mNewWeibo_Icon) X(mNewWeibo_AlertBar) X(mNewWeibo_AlertBar_Icon) X(mTimeline_Top_ViewBG) \
    X(mCommentBtn) X(mRetweetBtn) X(mFavBtn) X(mReCommentBtn) \
    X(mFavedBtn) X(mDetailBG) X(mBackBtn) X(mNextBtn) \
    X(mPrevBtn) X(mDetailRTop) X(mDetailRCenter) X(mDetailRBtm) \
    X(mCommentsBG) X(mComposeBG) X(mComposeCamera) X(mComposeGallery) \
    X(mComposeAt) X(mComposeTopic) X(mComposeGeo) X(mComposeCamera2) \
    X(mComposeGallery2) X(mComposeAt2) X(mComposeTopic2) X(mComposeGeo2) \
    X(mComposeEmoji) X(mComposeEmoji2) X(mCropBtnL) X(mCropBtnR) \
    X(mBtnLeft) X(mBtnRight) X(mProfileBG) X(mComposeBottomBG) \
    X(mComposeCheckbox1) X(mComposeCheckbox2) X(mTopNoticeIconBlank) X(mTopNoticeIconChecked) \
    X(mMoreAbout) X(mMoreAccount) X(mMoreDraft) X(mMoreFeedback) \
    X(mMoreLook) X(mMoreSearch) X(mMoreSetting) X(mMoreTheme) \
    X(mAvatarMaskTimeline) X(mAvatarMaskDetail) X(mMsgTopArrow) X(mUnreadMsgBG) \
    X(mProfileAT) X(mProfileDM) X(mProfileFollowBtn) X(mProfileUnfollowBtn) \
    X(mProfileTopBtn1) X(mProfileTopBtn2) X(mProfileUserlistBtn) X(mProfileTopBtn1Pressed) \
    X(mProfileTopBtn2Pressed) X(mProfileUserlistBtnPressed) X(mAvatarTimelineMask) X(mAvatarTimelineMaskSelcted) \
    X(mComposeToolbarLine) X(mDetailLoadPic) X(mTimelineLoadPic) X(mBackground_timeline) \
    X(mBackground_panel) X(mBackground_compose) X(mTimelinePicIcon) X(mDetailTextBG) \
    X(mDetailDeleteBtn) X(mGeoTagIcon) X(mBottomBtn1) X(mBottomBtn2) \
    X(mBottomBtn3) X(mBottomBtn4) X(mBottomBtn5) X(mEditInfoArrow) \
    X(mGroupArrow) X(mLoadedSound)
// clang-format on

// The theme's bundle-relative image paths ("Theme/<name>/..."); the ones start-up does not set stay empty.
class Themes {
public:
#define MIRVO_THEME_FIELD(name) QString name;
    MIRVO_THEME_PATHS(MIRVO_THEME_FIELD)
#undef MIRVO_THEME_FIELD

    // Sets the paths the screens read, with `themeName` as the folder.
    void setStartupPaths(const QString &themeName);

    // The bundle picture at `path` through the shared image cache; null for an empty or unknown path.
    static QImage ImgForString(const QString &path);

    // By field name (the table above); empty for an unknown name.
    static QStringList fieldNames();
    QString path(const QString &field) const;
    void setPath(const QString &field, const QString &value);
};
