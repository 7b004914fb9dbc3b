import { fetchNews } from "../ipc/client";
import { useResource } from "../primitives/useResource";
import { formatSeoulDateTime } from "../text/format";

export const NEWS_ROWS = 3;

/** A failed card: "불러오지 못함" with a retry button. */
export function CardFailure({ onRetry }: { onRetry: () => void }) {
  return (
    <div className="lcr-below-row lcr-muted">
      <span className="lcr-below-text">불러오지 못함</span>
      <button type="button" className="lcr-below-link" onClick={onRetry}>
        다시
      </button>
    </div>
  );
}

/** The community's latest notices. */
export function NewsCard() {
  const news = useResource(fetchNews);
  return (
    <section className="lcr-below-card" aria-label="공지">
      <div className="lcr-below-head">
        <span className="lcr-below-title">공지</span>
      </div>
      {news.phase === "ready" &&
        (news.data && news.data.length > 0 ? (
          news.data.slice(0, NEWS_ROWS).map((item) => (
            <div key={item.id} className="lcr-below-row lcr-news-row">
              {item.isPinned && <span className="lcr-news-pin">고정</span>}
              <span className="lcr-below-text">{item.title}</span>
              <span className="lcr-below-date">
                {formatSeoulDateTime(item.createdAt, { month: "numeric", day: "numeric" })}
              </span>
            </div>
          ))
        ) : (
          <div className="lcr-below-row lcr-muted">없음</div>
        ))}
      {(news.phase === "error" || news.phase === "needs-link") && <CardFailure onRetry={news.reload} />}
    </section>
  );
}
